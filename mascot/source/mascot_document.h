// document.xml of characters, themes and options: single elements of the
// <information> and <configuration> sections.
#pragma once

#include <cstddef>

#include "mascot_document_text.h"

int document_get_information(int kind, char* buffer, std::size_t size, const char* path);
int document_get_configuration(int kind, char* buffer, std::size_t size, const char* path);
// A new tracked copy of a section's content (release with memory_free), or none.
char* document_get_section(const char* path, const char* open_tag, const char* close_tag, int convert);
