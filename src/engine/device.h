#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

// Facts about the machine the game runs on, as the profile record sends them.

// A stable identifier of this device: the machine id hashed with a key of this game (HMAC-SHA-256, in
// hex), so the confidential machine id itself never leaves the machine. Without a machine id, a GUID
// generated once and kept in the data folder stands in for it.
std::string DeviceId();
// The same from a given machine id (empty: none) and data folder; tests use it.
std::string DeviceIdFrom(std::string_view machineId, const std::filesystem::path& dataFolder);

// The hardware model (DMI product name), or "Desktop" when the firmware does not say.
std::string DeviceModel();
// The device class: always "Desktop" here (phones say "Handheld").
std::string DeviceType();
// The runtime platform name ("Linux").
std::string PlatformName();
// The operating system: the distribution's PRETTY_NAME and the kernel, "Debian GNU/Linux 12 (bookworm)
// (Linux 6.1.0-18-amd64 x86_64)".
std::string OperatingSystem();

// The locale of messages: LC_ALL, else LC_MESSAGES, else LANG ("en_US.UTF-8"); empty when none is set.
std::string SystemLocale();
// The English name of the system language as one word ("English", "ChineseSimplified"), "Unknown" when
// the locale does not name one (also for "C" and "POSIX").
std::string SystemLanguage();
std::string LanguageFromLocale(std::string_view locale);
// The SIM card's country: a desktop has none, so always empty.
std::string SimCountry();
// The region of the locale in upper case ("US" from "en_US.UTF-8"), empty when it names none.
std::string RegionCode();
std::string RegionFromLocale(std::string_view locale);

}  // namespace engine
