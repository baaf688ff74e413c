// The snapshot's own writer and reader against the records' generic JSON, which stays the reference
// for what peers speak.
#include "records/state_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/random.h"
#include "records/json_io.h"

using namespace records;

namespace {

constexpr float Inf = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr int IntMin = std::numeric_limits<int>::min();
constexpr int IntMax = std::numeric_limits<int>::max();

// The second march holds the largest and the smallest int, so the longest whole numbers are
// written and read as well.
StateMsg Full() {
    StateMsg st;
    st.elapsed = 12.3f;
    st.human_mask = 6;
    st.troops = {10.1f, 0.3f, 500};
    st.build_timer = {0, 1.5f, 0.25f};
    st.build_total = {6, 6, 8};
    st.gold = {0, 80.7f, -3.5f, 0, 0, 1e9f};
    st.owner = {1, 2, 0};
    st.fort_level = {0, 1, 3};
    st.kind = {1, 0, 2};
    st.terrain = {0, 4, 2};
    st.marches = {MarchSnap{3, 2, 1, 0, 7, 0.2f, 1.9f},
                  MarchSnap{IntMax, IntMin, -1, 40, 0.37f, 0.01f, 12.34f}};
    return st;
}

// A float drawn from everything a float can be: plain figures, hundredths, extremes, bit patterns.
float RandomFloat(engine::SeededRandom& random) {
    // The upper bound is not drawn, as the indexing of extremes below requires. That leaves 0 to
    // 5, and both 4 and 5 land in the default case.
    switch (random.Range(0, 6)) {
        case 0:
            return random.Range(0.0f, 1000.0f);
        case 1:
            // Rounds to whole hundredths before narrowing to float: 12.3456 becomes 1235 and then
            // 12.35.
            return static_cast<float>(std::nearbyint(100.0 * random.Range(-50.0f, 50.0f)) / 100);
        case 2:
            return static_cast<float>(random.Range(-100000, 100000));
        case 3: {
            const float extremes[] = {0.0f,
                                      -0.0f,
                                      1e-5f,
                                      1e-4f,
                                      1e15f,
                                      1e16f,
                                      123456789.0f,
                                      1.5e-7f,
                                      std::numeric_limits<float>::max(),
                                      std::numeric_limits<float>::denorm_min(),
                                      Inf,
                                      -Inf,
                                      NaN};
            return extremes[random.Range(0, static_cast<int>(std::size(extremes)))];
        }
        default: {
            // Any 32 bits form some float, so this also reaches subnormals, infinities and NaNs
            // with unusual bits.
            std::uint32_t bits = random.NextUInt();
            float value;
            // Copying the bytes is the defined way to reinterpret the bits; reading them through a
            // float pointer would not be.
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
    }
}

int RandomInt(engine::SeededRandom& random) {
    switch (random.Range(0, 3)) {
        case 0:
            return random.Range(0, 8);
        case 1:
            return static_cast<int>(random.NextUInt());
        default:
            return random.Range(0, 2) ? IntMin : IntMax;
    }
}

StateMsg RandomState(engine::SeededRandom& random) {
    StateMsg st;
    st.elapsed = RandomFloat(random);
    st.human_mask = RandomInt(random);
    // One count serves all seven per-sector lists, so they have equal lengths. Gold and marches
    // draw their own.
    const int sectors = random.Range(0, 45);
    for (auto* list : {&st.troops, &st.build_timer, &st.build_total})
        for (int i = 0; i < sectors; ++i) list->push_back(RandomFloat(random));
    for (int i = random.Range(0, 7); i > 0; --i) st.gold.push_back(RandomFloat(random));
    for (auto* list : {&st.owner, &st.fort_level, &st.kind, &st.terrain})
        for (int i = 0; i < sectors; ++i) list->push_back(RandomInt(random));
    // Braced values are evaluated left to right, so the seven draws for a march come in a fixed
    // order and a seed gives the same states again.
    for (int i = random.Range(0, 12); i > 0; --i)
        st.marches.push_back({RandomInt(random), RandomInt(random), RandomInt(random), RandomInt(random),
                              RandomFloat(random), RandomFloat(random), RandomFloat(random)});
    return st;
}

// Both readers take the text alike: both refuse it, or both read the same record.
void ExpectReadAlike(const std::string& text) {
    auto generic = FromJsonText<StateMsg>(text);
    auto own = ReadStateText(text);
    // Asserted because the text comparison needs both records. A mismatch leaves only this helper;
    // the calling test goes on.
    ASSERT_EQ(generic.has_value(), own.has_value()) << text;
    if (generic) {
        // Comparing the text also tells -0.0 from 0.0, which == would treat as equal.
        EXPECT_EQ(ToJsonText(*own), ToJsonText(*generic)) << text;
    }
}

}  // namespace

TEST(StateText, WritesWhatTheGenericWriterWrites) {
    StateMsg empty;
    StateMsg edges = Full();
    edges.elapsed = -0.0f;
    // JSON has no number for infinity or NaN, yet both writers must put down the same text for
    // them. The last two values are the largest float and the smallest subnormal one.
    edges.troops = {Inf,   -Inf,  NaN,      1e-5f,   1e-4f,         0.001f,
                    1e15f, 1e16f, 1.25e20f, -7e-30f, 3.4028235e38f, 1e-45f};
    edges.build_timer = edges.build_total = {};
    edges.owner = {IntMin, IntMax, -1, 0};
    StateMsg hundredths = Full();
    hundredths.marches = {MarchSnap{0, 1, 2, 3, 0.05f, 0.07f, 99.99f}};
    for (const StateMsg& st : {empty, Full(), edges, hundredths}) EXPECT_EQ(StateText(st), ToJsonText(st));
    EXPECT_EQ(StateText(empty), R"({"el":0.0,"hm":0,"tr":[],"bt":[],"bto":[],"gold":[],"ow":[],"fo":[],)"
                                R"("kd":[],"te":[],"ms":[]})");

    // The fixed seed makes a failure repeatable: the state number in the message leads to the same
    // record on the next run.
    engine::SeededRandom random(17);
    for (int i = 0; i < 400; ++i) {
        const StateMsg st = RandomState(random);
        ASSERT_EQ(StateText(st), ToJsonText(st)) << "state " << i;
        ExpectReadAlike(StateText(st));
    }
}

TEST(StateText, ReadsAndRefusesWhatTheGenericReaderDoes) {
    const std::string full = StateText(Full());
    // The outer object counts as a level: with 63 arrays inside it makes 64, the deepest that is
    // accepted. deep65 has one array more.
    const std::string deep64 = R"({"x":)" + std::string(63, '[') + std::string(63, ']') + "}";
    const std::string deep65 = R"({"x":)" + std::string(64, '[') + std::string(64, ']') + "}";
    const char* texts[] = {
        // Well formed, in every shape a peer may write.
        "{}", " \t\r\n{ \"el\" : 1.5 , \"hm\" : 3 }\n", "\xEF\xBB\xBF{\"hm\":1}", R"({"hm":1,"hm":2})",
        R"({"tr":[1,2],"tr":"no"})", R"({"\u0065l":2.5,"g\u006Fld":[1]})",
        R"({"other":{"a":[1,{"b":null}]},"hm":4})", R"({"el":true,"tr":[true,false,1],"hm":true})",
        R"({"el":null,"tr":null,"ms":null})",
        R"({"tr":[1,null],"ow":[1,1.0],"fo":[1,"2"],"kd":[4294967297],"te":[-0,-2147483648]})",
        R"({"hm":2147483648,"el":18446744073709551616,"gold":[-9223372036854775809,9007199254740993,16777217]})",
        R"({"el":1e300,"tr":[1e-400,-1e-400,4e-320,0e999999,1E+2,2.5e-3]})", R"({"el":1e38,"gold":[3.5e38]})",
        R"({"ms":[5,null,[],{},{"id":1.5,"o":"x","n":true,"p":null,"d":-2},{"id":7,"id":8,"zz":[]}]})",
        R"({"ms":{"id":1}})", R"({"el":"soon","name":"\u00e9\ud83d\ude00\n\"\\\/"})",
        R"({"s":"caf)"
        "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"}",
        // Malformed: each one is refused as a whole.
        "", " ", "[]", "1", "null", R"({"hm":1)", R"({"hm":1,})", R"({"hm":01})", R"({"hm":-})",
        R"({"el":1.})", R"({"el":.5})", R"({"el":+1})", R"({"el":1e})", R"({"el":1e400})", R"({"el":-1e400})",
        R"({"tr":[1,]})", R"({"hm":1} x)", R"({"hm":1}{})", R"({"hm":nul})", R"({"hm":truex})", R"({hm:1})",
        R"({"hm" 1})", "{\"s\":\"a\x01\"}", R"({"s":"\x"})", R"({"s":"\u12G4"})", R"({"s":"\ud800"})",
        R"({"s":"\udc00"})", R"({"s":"\ud800\u0041"})", "{\"s\":\"\xC0\xAF\"}", "{\"s\":\"\xED\xA0\x80\"}",
        "{\"s\":\"\xF4\x90\x80\x80\"}", "{\"s\":\"\xE2\x82\"}", "{\"s\":\"\x80\"}", "\xEF\xBB{}",
        "{\"hm\":1,\"s\":\"open}", "/* note */{}", "{\"el\":NaN}", "{\"el\":Infinity}"};
    for (const char* text : texts) ExpectReadAlike(text);
    ExpectReadAlike(full);
    ExpectReadAlike(deep64);
    ExpectReadAlike(deep65);
    // The library ends the text at a NUL after the value, though its depth check saw what follows.
    ExpectReadAlike(std::string("{\"hm\":1}\0 x", 11));
    // The length 9 takes in the eight characters of the object and the NUL; without a length the
    // string would end before the NUL.
    ExpectReadAlike(std::string("{\"hm\":1}\0", 9) + std::string(65, '['));
    // Agreement alone would also hold if both readers were wrong in the same way, so a few
    // outcomes are stated outright.
    EXPECT_TRUE(ReadStateText(deep64));
    EXPECT_FALSE(ReadStateText(deep65));
    EXPECT_FALSE(ReadStateText(R"({"el":1e400})"));
    // The null spoils the whole list, so the 1 is dropped as well, but the record is still read.
    EXPECT_EQ(ReadStateText(R"({"tr":[1,null],"hm":3})")->troops, std::vector<float>{});
}

// Snapshots with bytes changed, cut short or doubled: whatever the damage, both readers agree.
TEST(StateText, DamagedSnapshotsReadAlike) {
    engine::SeededRandom random(4);
    // Characters that mean something in JSON, followed by bytes that break UTF-8. The NUL is added
    // separately because it would end the literal.
    const std::string pieces = std::string("{}[],:\"\\-+.0123456789eEtrufalsn \x80\xC3\xFF") + '\0';
    for (int i = 0; i < 1500; ++i) {
        std::string text = StateText(RandomState(random));
        for (int edits = random.Range(1, 4); edits > 0; --edits) {
            // The position is always inside the text: there are at most three edits, each removing
            // one byte at most, and even an empty snapshot is far longer than that.
            const auto at = static_cast<size_t>(random.Range(0, static_cast<int>(text.size())));
            switch (random.Range(0, 3)) {
                case 0:
                    text[at] = pieces[static_cast<size_t>(random.Range(0, static_cast<int>(pieces.size())))];
                    break;
                case 1:
                    text.erase(at, 1);
                    break;
                default:
                    text.insert(
                        at, 1, pieces[static_cast<size_t>(random.Range(0, static_cast<int>(pieces.size())))]);
            }
        }
        // Some damage leaves valid JSON, such as one digit changed to another, so no fixed outcome
        // is expected, only the same one from both readers.
        ExpectReadAlike(text);
    }
}
