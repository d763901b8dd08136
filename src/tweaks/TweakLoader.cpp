#include "tweaks/TweakLoader.h"

void LoadOwnerInfo(AppContext&, MiscPanel&) {}
void LoadTweakStates(AppContext&, PerformancePanel&, MiscPanel&, IePanel&) {}
