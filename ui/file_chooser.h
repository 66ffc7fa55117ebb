// The file dialog every file command opens. Replaceable, so tests can answer
// it without a user.
#pragma once

// Asks for a file: title, filter (e.g. "cfg (*.cfg)"), preset name (may be
// null); returns an absolute path, or null when the user cancels. The text
// lives until the next call.
extern const char* (*choose_file)(const char* title, const char* filter, const char* preset);
