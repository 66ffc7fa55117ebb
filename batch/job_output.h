// The batch tool as one process of a job that a launcher (mpirun, srun)
// started: every process reads the same inputs and runs the same analysis;
// rank 0 alone prints and writes. The other ranks hold their error lines
// back. At the points where the ranks agree on a step, a step that failed on
// some rank ends every rank alike: rank 0 has printed its own errors as they
// came; when rank 0 went well, the lowest failing rank prints its held lines,
// naming itself ("Error! Rank 2: ..."). Outside a job the one process prints
// as it always did.
#pragma once

#include <string>

// True on the process that prints and writes: rank 0, or the only process.
bool writes_output();

// Keeps an error line of a rank that does not print, for the next agreement.
void hold_error(const std::string& line);

// Keeps the last log line of a rank that does not print: the reason it
// shows for a failure that logged no error line.
void hold_log_line(const std::string& line);

// An error of the tool itself (no log yet): standard error on the process
// that prints, held on the others.
void tool_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Every process calls it at the same point with whether its step went well.
// True on all when it went well on all; else false on all, with
// *failing_rank the lowest rank where it failed, which prints its held lines
// when it is not rank 0. Held lines are dropped either way.
bool step_agreed(bool ok, int* failing_rank = nullptr);

// step_agreed for a step's exit status (ExitSuccess when it went well):
// ExitSuccess when it went well on all, else on every process the status of
// the lowest rank where it failed.
int agreed_status(int status);
