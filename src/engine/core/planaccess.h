#pragma once
// The plan state for the engine's own helpers that are not members of
// TF_JobUnit (the anonymous helpers of its source files). Only src/engine
// includes it; everything else reads through TF_JobUnit::plan().

#include "engine/core/jobunit.h"

namespace merota {

struct TPlanStateAccess {
    static TPlanState& Of(TF_JobUnit& e) { return e; }
    // The row steps of the conflict check, for its helpers.
    static bool AddKonflikt(TF_JobUnit& e, int wpi, int taski) { return e.AddKonflikt(wpi, taski); }
    static bool CapArangeTask(TF_JobUnit& e, int wpi, int taski, int konflikt) {
        return e.CapArangeTask(wpi, taski, konflikt);
    }
};

}  // namespace merota
