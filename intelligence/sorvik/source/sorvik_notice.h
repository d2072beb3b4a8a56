// The engine's answers to NOTICE events (information NOTICE): one table names
// each event the host sends (START, CLICK, MESSAGE, ...) and the handler that
// reads its data and hands the event to the line picker or the generator.
#pragma once

struct xml_range;

// The answer to the event named by parameter (the event's <parameter>
// content) as a gicp_status; NOTSUPPORTED for an event not in the table.
int sorvik_notice_event(const xml_range& incantation, const xml_range& parameter);

// The attribute rules of the events, on given values.
// BACKSEAT: "SHORT" under 5 minutes away, "MIDDLE" under 60, "LONG" after.
const char* sorvik_backseat_length(int minutes);
// HEALTHCARE: "SUGGEST" under 4 hours of use, "CAUTION" under 8, "DANGER" after.
const char* sorvik_healthcare_level(int hours);
