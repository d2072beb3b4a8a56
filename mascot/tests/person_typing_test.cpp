// Typing to her as a person does: a click into the input line, real keys,
// Enter; what she was told and what she answered read from the GICP log.
#include "person_fixture.h"

namespace {

class PersonTyping : public person_case {};

HWND console_window() { return FindWindowA("ControlWindowClass", nullptr); }

// The middle of the input line (child 3 of the console) on the screen.
POINT input_line_point() {
    RECT line = win32_rect(GetDlgItem(console_window(), 3));
    return {(line.left + line.right) / 2, (line.top + line.bottom) / 2};
}

bool logged(const person_session& her, const std::string& text) {
    for (const gicp_exchange& e : her.exchanges())
        if (e.request.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace

// "t" offers the order TALK in the list under the line and takes nothing
// away; the sentence then arrives whole and Maple answers it from her word
// list ("thank" and "hello" are keywords of it).
TEST_P(PersonTyping, TypedSentencesArriveWholeAndGetTheWordListsAnswer) {
    person_session her({.character = "maple"});
    ASSERT_TRUE(her.ready()) << her.log();
    ASSERT_TRUE(console_window() && IsWindowVisible(console_window())) << "the console is shown";
    const struct {
        const char* typed;
        const char* answer;
    } cases[] = {{"thank you", "\\m[talk]Anytime!"}, {"hello there", "\\m[talk]Hi!"}};
    for (const auto& c : cases) {
        POINT line = input_line_point();
        ASSERT_TRUE(xdotool("mousemove " + std::to_string(line.x) + " " + std::to_string(line.y) + " click 1"));
        std::string typed = c.typed;
        ASSERT_TRUE(xdotool("type --delay 60 '" + typed.substr(0, 1) + "'"));
        if (typed[0] == 't') {
            HWND list = FindWindowA("ListWindowClass", nullptr);
            EXPECT_TRUE(wait_until([&] { return list && IsWindowVisible(list); }, 5000))
                << "\"t\" offers TALK in the list";
        }
        ASSERT_TRUE(xdotool("type --delay 60 '" + typed.substr(1) + "'"));
        ASSERT_TRUE(xdotool("key Return"));
        EXPECT_TRUE(wait_until([&] { return logged(her, "<order>TALK</order><param>" + typed + "</param>"); }))
            << typed << " reaches the character whole:\n"
            << her.log();
        EXPECT_TRUE(wait_until([&] { return logged(her, std::string("<script>") + c.answer + "</script>"); }))
            << typed << " gets the word list's answer:\n"
            << her.log();
        EXPECT_FALSE(logged(her, "Sorry, I don't know that one.")) << "no line is taken for an unknown order";
    }
}

PERSON_CASES(PersonTyping);
