#pragma once
// <regex>, for every file that uses it. GCC 12 with the sanitizers' instrumentation warns that the
// automaton's states (bits/regex_automaton.h) move a std::function "maybe uninitialized" in the
// library's own code; the warning starts in this header, so it is silenced here and nowhere else.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
