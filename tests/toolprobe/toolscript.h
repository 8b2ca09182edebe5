#pragma once

// toolprobe's verbs over the transformation scripts (cmd_script.cpp).

#include <string>
#include <vector>

// Runs one of the "script-..." verbs; the exit status.
int ScriptVerb(const std::string &verb, const std::vector<std::string> &args);
