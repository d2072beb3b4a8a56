// The starter content: a plain standing figure with one sliding motion and a
// plain theme, written into a program folder.  The tests build their program
// folders with it, and the run script uses it while no real character and
// theme have been installed.  Portable (no windows.h).
#pragma once

#include <string>

namespace starter {

// theme/<name>/: document.xml, background.bmp, menu.bmp and (unless told
// otherwise) ok.bmp.
bool write_theme(const std::string& program_folder, const std::string& name, bool with_ok = true);
// character/<name>/: model/model.pmx, model000.vmd, model.txt, model000.txt,
// document.xml and a script file for START and CLICK.  The engine library
// (character.dll) is the caller's to copy in.
bool write_character(const std::string& program_folder, const std::string& name);

}  // namespace starter
