// The module's start-up: every registration the process needs, in the one order that scripts
// and hosts observe. Called once when the library loads (the exports' load hook) and by every
// program that uses the core directly (tests, tools, benchmarks, the host application). Later
// calls do nothing; calls from several threads wait for the first to finish.
#pragma once

namespace pt {

void Startup();

} // namespace pt
