#pragma once
// The page setup for the page-only run, beside the full run's ApplyPageSetup.
#include "worker/formatting/operations.h"

namespace quillmark::formatting {

// The job's page setup for the sections in the first section's orientation; a
// section turned the other way (a landscape page for a wide table in a portrait
// document) keeps its own orientation, paper and margins. A page-only run changes
// the page the document is written on and leaves the rest as the author set it.
void ApplyPageSetupKeepingTurnedSections(OperationContext &ctx);

} // namespace quillmark::formatting
