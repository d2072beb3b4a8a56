// FUNCTION requests: the engine offers one order, TALK, whose parameter is
// free text; executing it answers the typed text.
#include "nivoapi_xml.h"
#include "sorvik_gicp.h"
#include "sorvik_intelligence.h"

std::string sorvik_function_list(const xml_range& incantation) {
    xml_range type = incantation;
    if (!xml_range_narrow(&type, "<type>", "</type>")) return "<result>NOTSUPPORTED</result>";
    if (xml_range_equals(&type, "ORDER"))
        return "<result>OK</result><function><items><item no=\"1\">TALK</item></items></function>";
    xml_range order = incantation;
    if (xml_range_equals(&type, "PARAM") && xml_range_narrow(&order, "<order>", "</order>") &&
        xml_range_equals(&order, "TALK"))
        return "<result>OK</result><function><order>TALK</order><items><item no=\"1\">*</item></items></function>";
    return "<result>NOTSUPPORTED</result>";
}

int sorvik_function_execution(const xml_range& incantation) {
    xml_range order = incantation, param = incantation;
    if (!xml_range_narrow(&order, "<order>", "</order>") || !xml_range_equals(&order, "TALK") ||
        !xml_range_narrow(&param, "<param>", "</param>"))
        return gicp_bad_request;
    // The typed text arrives escaped like all text inside envelopes.
    std::string text =
        xml_text_unescape(std::string_view(param.begin, static_cast<std::size_t>(xml_range_length(&param))));
    return sorvik_intelligence_answer(text) ? gicp_ok : gicp_error;
}
