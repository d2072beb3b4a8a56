/*
 * Gathers FUNCTION orders and their parameters from option plug-ins, the character and the host
 * itself, and serves the FUNCTION LIST and REQUEST requests from them. Every question goes out as
 * a freshly formatted GICP request through gicp_communicate, addressed by place and source, and
 * replies are read as numbered <item> elements appended to a function_state. A request first
 * gathers all orders to find which owner has the named one and stores that entry in selected, then
 * asks that owner for its parameters, so selected must be set before a parameter list is built. A
 * flag in the system's GICP state keeps gathering from nesting.
 */
#include "mascot_gicp_function.h"

#include <cstdio>
#include <cstring>

#include "mascot_control_option.h"
#include "mascot_gicp.h"
#include "nivoapi_string.h"
#include "nivoapi_xml.h"

namespace {

// An empty string stands for an unknown place, and every caller gives up on it.
std::string follower_of(int place, const std::string& source) {
    switch (place) {
    case place_mascot: return GICP_PLACE_MASCOT;
    case place_character: return GICP_PLACE_CHARACTER;
    case place_option: return "<place>OPTION</place><detail><name>" + source + "</name></detail>";
    case place_network: return "<place>NETWORK</place><detail><address>" + source + "</address></detail>";
    default: return {};
    }
}

// Sends one request through the host's entry; the reply text, or nothing.
bool call(const std::string& follower, const char* witchcraft, const std::string& incantation, std::string& reply) {
    // Measured first with no buffer; the count includes the terminator, and one more zero byte is
    // allocated past it.
    int needed = gicp_format(nullptr, 0, GICP_PLACE_MASCOT, follower.c_str(), witchcraft, incantation.c_str());
    if (needed <= 0) return false;
    int size = needed + 1;
    char* buffer = gicp_malloc(size, MASCOT_UNIT, __FILE__, __LINE__);
    if (!buffer) return false;
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    gicp_format(buffer, size, GICP_PLACE_MASCOT, follower.c_str(), witchcraft, incantation.c_str());
    // gicp_communicate may hand back a different buffer holding the reply; whichever buffer it
    // leaves is freed below after its text is copied.
    int result = gicp_communicate(&buffer, &size);
    if (result && buffer) reply = buffer;
    if (buffer) gicp_free(buffer, MASCOT_UNIT, __FILE__, __LINE__);
    return result != 0;
}

// Case-insensitive, and the first match wins. Option entries are gathered before the character's
// and the host's, so an option's order is found ahead of a same-named order from them.
const function_entry* find_order(const function_state& list, const std::string& order) {
    for (const auto& item : list.items)
        if (string_compare_nocase(item.name.c_str(), order.c_str()) == 0) return &item;
    return nullptr;
}

}  // namespace

int function_list_clear(function_state& list) {
    list.items.clear();
    list.matches.clear();
    return 1;
}

// Appends to the list rather than replacing it, so several owners' answers accumulate and each
// item keeps the place and source it came from. Returns 0 unless the reply's result is OK and at
// least one item was added.
int function_list_read(const char* reply, int type, int place, const std::string& source, function_state& list) {
    xml_range incantation, result, items;
    if (!xml_range_bind(&incantation, reply) || !xml_range_narrow(&incantation, "<incantation>", "</incantation>"))
        return 0;
    result = incantation;
    items = incantation;
    if (!xml_range_narrow(&result, "<result>", "</result>") ||
        gicp_result_status(result.begin, xml_range_length(&result)) != gicp_ok ||
        !xml_range_narrow(&items, "<function>", "</function>") || !xml_range_narrow(&items, "<items>", "</items>"))
        return 0;
    // The type is recorded even when no items follow.
    list.type = type;
    int added = 0;
    for (int n = 1;; ++n) {
        char open[40];
        std::snprintf(open, sizeof open, "<item no=\"%d\">", n);
        xml_range item = items;
        // Items are read by consecutive numbers from 1: with items 1, 2 and 4 only the first two
        // are read, and an item over 255 characters also ends the list.
        if (!xml_range_narrow(&item, open, "</item>") || xml_range_length(&item) > 255) break;
        list.items.push_back(
            {place, std::string(item.begin, static_cast<std::size_t>(xml_range_length(&item))), source});
        // matches is kept one-to-one with items.
        list.matches.push_back(0);
        ++added;
    }
    return added > 0 ? 1 : 0;
}

int function_list_ask(int place, const std::string& source, int type, const std::string& order, function_state& list) {
    std::string follower = follower_of(place, source);
    // Only order and parameter lists can be asked for.
    if (follower.empty() || (type != list_order && type != list_param)) return 0;
    std::string incantation = std::string("<type>") + (type == list_order ? "ORDER" : "PARAM") + "</type><order>" +
                              order + "</order><userdata></userdata>";
    std::string reply;
    if (!call(follower, "<class>FUNCTION</class><order>GETFUNCTION</order>", incantation, reply)) return 0;
    return function_list_read(reply.c_str(), type, place, source, list);
}

int function_list_build(mascot_system* s, int kind, const std::string& order, function_state& list) {
    // Gathering asks every plug-in for its orders; a plug-in that sends FUNCTION
    // LIST or REQUEST from inside its answer would start the gathering again,
    // and again, until the stack overflows.  The inner one is refused.
    bool& gathering = s->gicp.gathering;
    // The flag is set by the guard below and cleared by its destructor on every return after it.
    if (gathering) {
        MASCOT_LOG("A FUNCTION list was asked for while one was being gathered; refused");
        return 0;
    }
    struct guard {
        bool& flag;
        explicit guard(bool& f) : flag(f) { flag = true; }
        ~guard() { flag = false; }
    } busy(gathering);
    if (kind == list_order) {
        // Orders are gathered from scratch, and the previous selection is dropped with them.
        list.selected = {};
        function_list_clear(list);
        int options = 0;
        // Options are asked first, then the character, then the host, which fixes both the list's
        // order and which owner find_order picks.
        for (const std::string& identity : control_option_identities(s))
            options |= function_list_ask(place_option, identity, list_order, "", list);
        int character = function_list_ask(place_character, "", list_order, "", list);
        int host = function_list_ask(place_mascot, "", list_order, "", list);
        // Nonzero when any one owner answered with at least one item.
        return character || host || options;
    }
    if (kind == list_param) {
        if (order.empty()) return 0;
        function_list_clear(list);
        // Parameters come from the selected owner under the selected name; order only has to be
        // non-empty.
        return function_list_ask(list.selected.place, list.selected.source, list_param, list.selected.name, list);
    }
    MASCOT_REPORT("function_list_build: unknown kind %d", kind);
    return 0;
}

int function_execute(int place, const std::string& source, const std::string& order, const std::string& param,
                     std::string& userdata) {
    std::string follower = follower_of(place, source);
    if (follower.empty()) return 0;
    std::string reply;
    if (!call(follower, "<class>FUNCTION</class><order>EXECUTION</order>",
              "<order>" + order + "</order><param>" + param + "</param><userdata>" + userdata + "</userdata>", reply))
        return 0;
    xml_range incantation;
    if (xml_range_bind(&incantation, reply.c_str()) &&
        xml_range_narrow(&incantation, "<incantation>", "</incantation>")) {
        xml_range data = incantation;
        // userdata is replaced by the reply's, or emptied when the reply has none; a reply without
        // <incantation> leaves it as sent.
        userdata = xml_range_narrow(&data, "<userdata>", "</userdata>")
                       ? std::string(data.begin, static_cast<std::size_t>(xml_range_length(&data)))
                       : std::string();
    }
    // Once the request went through, the result is 1 whatever the reply said.
    return 1;
}

int function_list_request(mascot_system* s, char** buffer, int* size) {
    std::string type, order;
    if (!gicp_request_element(*buffer, "type", type)) return gicp_reply_result(gicp_bad_request, buffer, size);
    // PARAM counts only with an <order> element; PARAM without one, like any other type, is a bad
    // request.
    bool param_mode = type == "PARAM" && gicp_request_element(*buffer, "order", order);
    if (type != "ORDER" && !param_mode) return gicp_reply_result(gicp_bad_request, buffer, size);
    function_state list;
    // The order list is always built, in PARAM mode too, since the owner of the order is found
    // from it.
    if (!function_list_build(s, list_order, "", list)) return gicp_reply_result(gicp_not_supported, buffer, size);
    std::string text = "<result>OK</result>\r\n<function><items>\r\n";
    if (param_mode) {
        const function_entry* chosen = find_order(list, order);
        if (!chosen) return gicp_reply_result(gicp_not_supported, buffer, size);
        list.selected = *chosen;
        // The parameter list replaces the order items, so only the parameters get listed.
        if (!function_list_build(s, list_param, list.selected.name, list))
            return gicp_reply_result(gicp_not_supported, buffer, size);
        text = "<result>OK</result>\r\n<function><order>" + order + "</order><items>\r\n";
    }
    if (list.items.empty()) return gicp_reply_result(gicp_not_supported, buffer, size);
    // Items are renumbered from 1 in list order, whatever numbers their owners gave.
    for (std::size_t i = 0; i < list.items.size(); ++i)
        text += "<item no=\"" + std::to_string(i + 1) + "\">" + list.items[i].name + "</item>\r\n";
    text += "</items></function>\r\n";
    return gicp_reply_incantation(text, buffer, size, 2);
}

int function_request(mascot_system* s, char** buffer, int* size) {
    std::string order, param, userdata;
    if (!gicp_request_element(*buffer, "order", order) || !gicp_request_element(*buffer, "param", param))
        return gicp_reply_result(gicp_bad_request, buffer, size);
    gicp_request_element(*buffer, "userdata", userdata);
    function_state list;
    if (!function_list_build(s, list_order, "", list)) return gicp_reply_result(gicp_not_supported, buffer, size);
    const function_entry* chosen = find_order(list, order);
    if (!chosen) return gicp_reply_result(gicp_not_supported, buffer, size);
    list.selected = *chosen;
    if (!function_list_build(s, list_param, list.selected.name, list) || list.items.empty())
        return gicp_reply_result(gicp_not_supported, buffer, size);
    // A first parameter of "*" makes the owner take any parameter as given.
    bool accepted = list.items.front().name == "*";
    // The owner gets its orders and parameters spelt its own way: the request
    // matched them without case, the owner compares them exactly.
    for (const auto& item : list.items)
        if (!accepted && string_compare_nocase(item.name.c_str(), param.c_str()) == 0) {
            // The first case-insensitive match is taken and the owner's spelling replaces the
            // request's: "Small" against an item "small" sends "small".
            accepted = true;
            param = item.name;
        }
    if (!accepted) return gicp_reply_result(gicp_not_supported, buffer, size);
    // userdata goes back holding what function_execute left there: the owner's reply userdata, or
    // the request's own when the call did not go through.
    function_execute(list.selected.place, list.selected.source, list.selected.name, param, userdata);
    return gicp_reply_userdata(gicp_ok, buffer, size, userdata.c_str());
}
