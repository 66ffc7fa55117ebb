/*
 * Turns a failure kind into a static string that the caller never frees; null means no failure.
 */
#include "engine/run_outcome.h"

const char* run_failure_code(RunFailure failure) {
    switch (failure) {
    case RunFailure::NoFailure:
        return nullptr;
    case RunFailure::IterationLimit:
        return "iteration_limit";
    case RunFailure::Aborted:
        return "aborted";
    case RunFailure::NotANumber:
        return "not_a_number";
    case RunFailure::InvalidSettings:
        return "invalid_settings";
    case RunFailure::NoPath:
        return "no_path";
    case RunFailure::OutOfMemory:
        return "out_of_memory";
    case RunFailure::SolverFailed:
        return "solver_failed";
    }
    // Reached only for a value outside the enumerators, since each of them returns above.
    return "unknown";
}
