#pragma once
#include <filesystem>
#include <string>

namespace server {

struct MailMessage {
    std::string to;
    std::string subject;
    std::string body;
};

// Sends one message; false (with a warning in the log) when it could not go out.
class Mailer {
  public:
    virtual ~Mailer() = default;
    virtual bool Send(const MailMessage& message) = 0;
};

// Development: every message becomes a file in a folder, readable by the owner only.
class OutboxMailer final : public Mailer {
  public:
    OutboxMailer(std::filesystem::path folder, std::string from);
    bool Send(const MailMessage& message) override;

  private:
    std::filesystem::path folder_;
    std::string from_;
};

// Production: SMTP through libcurl (smtp:// with STARTTLS when offered, or smtps://).
class SmtpMailer final : public Mailer {
  public:
    SmtpMailer(std::string url, std::string user, std::string password, std::string from);
    bool Send(const MailMessage& message) override;

  private:
    std::string url_, user_, password_, from_;
};

// The whole message text: headers, blank line, body with CRLF line ends.
std::string FormatMail(const std::string& from, const MailMessage& message);

}  // namespace server
