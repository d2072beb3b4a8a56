#include "mascot_gicp_talk.h"

#include "mascot_character.h"
#include "mascot_gicp.h"
#include "mascot_gicp_notice.h"
#include "mascot_script.h"
#include "mascot_script_timer.h"
#include "mascot_sheet.h"
#include "nivoapi_xml.h"

namespace {

int priority_of(const std::string& text) { return text == "WIFE" ? 1 : text == "DAUGHTER" ? 2 : text == "ME" ? 3 : 0; }

mascot_talk_script* playing(const mascot_system* s) {
    return s->script_playing ? static_cast<mascot_talk_script*>(s->script) : nullptr;
}

// May a request of priority `incoming` cut into a talk of priority `current`?
bool cuts_in(int current, int incoming) {
    if (current == 1) return false;
    if (current == 2) return incoming == 1;
    return incoming == 1 || incoming == 2 || incoming == 0;  // into ME: anything but ME (none still ends it)
}

mascot_talk_script* create_talk(const mascot_system* s, const char* request) {
    xml_range master;
    std::string priority, script, userdata;
    if (!xml_range_bind(&master, request) || !xml_range_narrow(&master, "<master>", "</master>") ||
        !gicp_request_element(request, "priority", priority) || !gicp_request_element(request, "script", script))
        return nullptr;
    int level = priority_of(priority);
    if (!level) return nullptr;
    gicp_request_element(request, "userdata", userdata);
    auto* talk = new mascot_talk_request{
        level, std::string(master.begin, static_cast<std::size_t>(xml_range_length(&master))), userdata};
    // The script arrives escaped like all text inside envelopes; it is played plain.
    mascot_talk_script* played =
        talk_script_create(xml_text_unescape(script).c_str(), talk, s->mascot_window, WM_USER + 4);
    if (!played) delete talk;
    return played;
}

}  // namespace

int talk_execution(mascot_system* s, char** buffer, int* size) {
    if (s->standby) return gicp_reply_result(gicp_standby, buffer, size);
    // A line longer than any talk window shows would play for hours.
    std::string script_text;
    if (gicp_request_element(*buffer, "script", script_text) && script_text.size() > talk_line_limit) {
        MASCOT_LOG("A talk line of %u bytes was refused (the limit is %u)", static_cast<unsigned>(script_text.size()),
                   static_cast<unsigned>(talk_line_limit));
        return gicp_reply_result(gicp_bad_request, buffer, size);
    }
    // Breaking the playing talk sends TALK FINISH, and a plug-in may answer
    // that notice with a TALK of its own, which then plays: the request must
    // win over that one too, or the newer one would be left without its end.
    for (int round = 0; mascot_talk_script* current = playing(s); ++round) {
        std::string priority;
        if (round >= talk_cut_in_rounds || !gicp_request_element(*buffer, "priority", priority) || !current->request)
            return gicp_reply_result(gicp_conflict, buffer, size);
        if (!cuts_in(current->request->priority, priority_of(priority)))
            return gicp_reply_result(gicp_conflict, buffer, size);
        talk_finish(s, talk_status_break);
    }
    mascot_talk_script* talk = create_talk(s, *buffer);
    if (!talk) return gicp_reply_result(gicp_bad_request, buffer, size);
    s->script = talk;
    s->script_playing = 1;
    talk_pace_begin(s);
    ++s->talks.started;
    // Stepped aside for a fullscreen program: the line plays unseen.
    if (s->talk_window_on && s->talk_window && !s->fullscreen_aside) {
        if (!IsWindowVisible(s->talk_window)) ShowWindow(s->talk_window, SW_SHOWNOACTIVATE);
        // In front of the character, like the owner it belongs to; never
        // activated: a line that appears must not take the user's typing.
        SetWindowPos(s->talk_window, s->topmost ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        settings_keep_in_front(s);
    }
    std::string script, userdata;
    gicp_request_element(*buffer, "script", script);
    gicp_request_element(*buffer, "userdata", userdata);
    notice_send(s, "TALK", "START", ("<script>" + script + "</script>").c_str(), userdata.c_str());
    return gicp_reply_result(gicp_ok, buffer, size);
}

int talk_break(mascot_system* s, char** buffer, int* size) {
    mascot_talk_script* talk = playing(s);
    if (!talk)
        return gicp_reply_incantation("<result>OK</result><status>HALT</status><script></script><userdata></userdata>",
                                      buffer, size);
    if (!talk->request) {
        MASCOT_REPORT("talk_break: the playing talk has no request");
        return gicp_reply_incantation(
            "<result>ERROR</result><status>RUN</status><script></script><userdata></userdata>", buffer, size);
    }
    std::string script = xml_text_escape(talk->text), userdata = talk->request->userdata;
    talk_finish(s, talk_status_break);
    return gicp_reply_incantation(
        "<result>OK</result><status>RUN</status><script>" + script + "</script><userdata>" + userdata + "</userdata>",
        buffer, size);
}

int talk_finish(mascot_system* s, int status) {
    mascot_talk_script* talk = playing(s);
    if (!talk) return 1;
    std::string userdata = talk->request ? talk->request->userdata : "";
    if (s->talk_window && IsWindowVisible(s->talk_window)) ShowWindow(s->talk_window, SW_HIDE);
    s->script_playing = 0;
    s->script = nullptr;
    if (!talk->request) MASCOT_REPORT("talk_finish: the playing talk has no request");
    delete talk->request;
    talk_script_destroy(talk);
    const char* data = status == talk_status_completion ? "<status>COMPLETION</status>"
                       : status == talk_status_break    ? "<status>BREAK</status>"
                                                        : "";
    notice_send(s, "TALK", "FINISH", data, userdata.c_str());
    if (s->model) character_play_list("everyday", s);
    return 1;
}

int talk_click(mascot_system* s) {
    if (mascot_talk_script* talk = playing(s))
        notice_send(s, "TALK", "CLICK", "", talk->request ? talk->request->userdata.c_str() : "");
    return 1;
}

unsigned long talks_started(const mascot_system* s) { return s->talks.started; }
