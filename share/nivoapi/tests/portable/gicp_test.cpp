// Building, sending and reading GICP messages, and who owns which buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "nivoapi_gicp.h"
#include "nivoapi_memory.h"

namespace {

// The host's side of the plug-in contract, as the host exports it.
extern "C" void* test_malloci(int size, const char* unit, const char* file, int line) {
    // The int size is widened through a signed 64-bit value before the unsigned conversion, so a
    // negative size becomes a huge request rather than a small one. Every buffer goes through
    // tracked memory, which lets TearDown's live count catch any envelope its owner forgot.
    return memory_malloc(static_cast<std::uint64_t>(static_cast<std::int64_t>(size)), unit, file, line);
}
extern "C" int test_freei(void* block, const char* unit, const char* file, int line) {
    // Releases with the reporting switch on, so a bad release is logged; the entry reports 1
    // whatever happened.
    memory_free(block, unit, file, line, 1);
    return 1;
}

// A peer that records the request and answers with a canned reply text.
struct peer {
    // A copy of the text the sender handed over, kept after the buffer itself is released.
    std::string last_request;
    int last_size = 0;
    // Set per case; SetUp resets it to none, so one test's canned reply never answers the next.
    const char* reply = nullptr;  // none: leave the request in place
    std::string status_text;
} the_peer;

// Plays the communication entry with its ownership rule: with no reply it returns 0 and leaves the
// request buffer with the sender; with a reply it releases the request and returns a new buffer
// holding the reply and its zero byte, with size counting that zero.
extern "C" int test_communication(char** buffer, int* size) {
    the_peer.last_request = *buffer;
    the_peer.last_size = *size;
    if (!the_peer.reply) return 0;
    // The request is released before *buffer is replaced; after the replacement nothing would
    // point to it, and TearDown's live count would fail.
    test_freei(*buffer, "peer", __FILE__, __LINE__);
    int n = static_cast<int>(std::strlen(the_peer.reply)) + 1;
    *buffer = static_cast<char*>(test_malloci(n, "peer", __FILE__, __LINE__));
    std::memcpy(*buffer, the_peer.reply, static_cast<size_t>(n));
    *size = n;
    return 1;
}

// The distinct return value 7 lets a test see that gicp_status_text passes on whatever the entry
// returns.
extern "C" int test_status(const char* text) {
    the_peer.status_text = text;
    return 7;
}

// Builds a reply envelope around the incantation and returns it as a plain string. The size must
// count the zero byte: "abc" gives 4. A failed build yields "".
std::string reply_with(const std::string& incantation) {
    int size = 0;
    char* reply = gicp_build_reply(incantation.c_str(), &size, "test", __FILE__, __LINE__);
    std::string text = reply ? reply : "";
    EXPECT_EQ(size, static_cast<int>(text.size()) + 1);
    test_freei(reply, "test", __FILE__, __LINE__);
    return text;
}

class Gicp : public ::testing::Test {
protected:
    void SetUp() override {
        // Entries are registered first, then the peer is cleared, since
        // MissingEntriesFailWithoutCrashing leaves all four entries null.
        gicp_setup(test_malloci, test_freei, test_communication, test_status);
        the_peer = {};
    }
    void TearDown() override { EXPECT_EQ(memory_live_count(), 0u) << "every buffer is released by its owner"; }
};

}  // namespace

TEST_F(Gicp, FormatsTheEnvelopeAsWritten) {
    const char* expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<gicp version=\"1.0\">\r\n"
        "<master><place>CHARACTER</place><detail></detail></master>\r\n"
        "<follower><place>MASCOT</place><detail></detail></follower>\r\n"
        "<witchcraft><class>TALK</class><order>EXECUTION</order></witchcraft>\r\n"
        "<incantation><priority>WIFE</priority></incantation>\r\n</gicp>";
    // A null buffer with size 0 is a measuring call: it returns the bytes needed, zero included,
    // and writes nothing.
    int needed = gicp_format(nullptr, 0, GICP_PLACE_CHARACTER, GICP_PLACE_MASCOT,
                             "<class>TALK</class><order>EXECUTION</order>", "<priority>WIFE</priority>");
    EXPECT_EQ(needed, static_cast<int>(std::strlen(expected)) + 1);
    std::string buffer(static_cast<size_t>(needed), '\0');
    gicp_format(buffer.data(), needed, GICP_PLACE_CHARACTER, GICP_PLACE_MASCOT,
                "<class>TALK</class><order>EXECUTION</order>", "<priority>WIFE</priority>");
    EXPECT_STREQ(buffer.c_str(), expected);
    // Without a follower place nothing can be built, so even the measurement gives 0.
    EXPECT_EQ(gicp_format(nullptr, 0, GICP_PLACE_MASCOT, nullptr, "w", "i"), 0);
}

TEST_F(Gicp, SendMapsTheReplysResultToAStatusCode) {
    struct {
        std::string reply;
        int status;
    } cases[] = {
        {reply_with("<result>OK</result>"), 200},
        {reply_with("<result>BADREQUEST</result>"), 400},
        {reply_with("<result>NOTSUPPORTED</result>"), 501},
        {reply_with("<result>ERROR</result>"), 500},
        {reply_with("<result>CONFLICT</result>"), 500},  // the host's refusals have no code
        {reply_with("<result>NOTEXIST</result>"), 500},
        {reply_with("<result>STANDBY</result>"), 500},
        {reply_with("<result>ok</result>"), 500},   // only capitals read as OK
        {reply_with("<result></result>"), 500},     // empty result = missing
        {reply_with("<result> OK</result>"), 500},  // no trimming
        {reply_with(""), 500},
        {"<incantation><result>OK</result>", 500},  // truncated envelope
        {"garbage", 500},
    };
    // Each case swaps in its reply text, so one send per case reads a different result; the peer
    // copies the text into a fresh buffer each time.
    for (auto& c : cases) {
        the_peer.reply = c.reply.c_str();
        EXPECT_EQ(gicp_send(GICP_PLACE_CHARACTER, GICP_PLACE_MASCOT, "<class>TALK</class><order>BREAK</order>",
                            "<userdata></userdata>"),
                  c.status)
            << c.reply;
    }
    // The request went out as an envelope with the size of its buffer.
    EXPECT_NE(the_peer.last_request.find("<order>BREAK</order>"), std::string::npos);
    // At least text plus zero: the sender may pass a buffer larger than its text.
    EXPECT_GE(the_peer.last_size, static_cast<int>(the_peer.last_request.size()) + 1);
}

// A plain TEST without the fixture: these table lookups need no entries and allocate nothing.
TEST(GicpResults, OneTableGivesEachResultItsTextAndReadsTheCodedOnesBack) {
    struct {
        int status;
        const char* text;
        const char* coded_text;  // where a reply can carry only results with a code
        int read_back;           // the code a reader takes the text for
    } cases[] = {
        {gicp_ok, "OK", "OK", 200},
        {gicp_bad_request, "BADREQUEST", "BADREQUEST", 400},
        {gicp_error, "ERROR", "ERROR", 500},
        {gicp_not_supported, "NOTSUPPORTED", "NOTSUPPORTED", 501},
        {gicp_conflict, "CONFLICT", "ERROR", 500},
        {gicp_not_exist, "NOTEXIST", "ERROR", 500},
        {gicp_standby, "STANDBY", "ERROR", 500},
        {0, "ERROR", "ERROR", 500},  // a value outside the list
        {404, "ERROR", "ERROR", 500},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(gicp_result_text(c.status), c.text) << c.status;
        EXPECT_STREQ(gicp_result_text_coded(c.status), c.coded_text) << c.status;
        // Reads back the full text, not the coded one: "CONFLICT" is known, yet it still reads as
        // 500 because it has no code of its own.
        EXPECT_EQ(gicp_result_status(c.text, static_cast<int>(std::strlen(c.text))), c.read_back) << c.text;
    }
    // Only the whole text counts: a prefix or a longer text is not a result.
    EXPECT_EQ(gicp_result_status("OKAY", 4), 500);
    // Only the given length is compared: two bytes of "OKAY" are "OK", hence 200.
    EXPECT_EQ(gicp_result_status("OKAY", 2), 200);
    EXPECT_EQ(gicp_result_status("BADREQUEST", 3), 500);
    EXPECT_EQ(gicp_result_status(nullptr, 0), 500);
}

TEST_F(Gicp, UnansweredRequestIsReleasedByTheSender) {
    // The communication entry returns 0 and the request stays with gicp_send, which must release
    // it; TearDown's live count proves it did.
    the_peer.reply = nullptr;  // nobody answers: the request stays in the buffer
    EXPECT_EQ(gicp_send(GICP_PLACE_MASCOT, GICP_PLACE_CHARACTER, GICP_WITCHCRAFT_RETURN, ""), 500);
}

TEST_F(Gicp, StatusTextGoesToTheStatusEntry) {
    EXPECT_EQ(gicp_status_text("Loading %s (%d)", "corvelle", 3), 7);
    EXPECT_EQ(the_peer.status_text, "Loading corvelle (3)");
}

TEST_F(Gicp, MissingEntriesFailWithoutCrashing) {
    // With every entry null, each call returns its failure value (null, 0 or 500) instead of
    // calling through.
    gicp_setup(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(gicp_malloc(10, "t", __FILE__, __LINE__), nullptr);
    gicp_free(nullptr, "t", __FILE__, __LINE__);
    char* buffer = nullptr;
    int size = 0;
    EXPECT_EQ(gicp_communicate(&buffer, &size), 0);
    EXPECT_EQ(gicp_send(GICP_PLACE_MASCOT, GICP_PLACE_MASCOT, GICP_WITCHCRAFT_RETURN, ""), 500);
    EXPECT_EQ(gicp_status_text("x"), 0);
}

TEST_F(Gicp, ReplyStatusReadsOnlyInsideTheIncantation) {
    // The master's OK must be ignored: only the result inside the incantation counts, and that one
    // is ERROR.
    std::string outside = "<master><result>OK</result></master><incantation><result>ERROR</result></incantation>";
    EXPECT_EQ(gicp_reply_status(outside.c_str()), 500);
    EXPECT_EQ(gicp_reply_status(nullptr), 500);
    EXPECT_EQ(gicp_reply_status(""), 500);
}
