#pragma once

class RegistryStore;

// The tool's own key "Software\Harnbeck Software\Veltrane", in both hives. On Windows the
// installer made it; here the first run on a prefix does (only after the version check passed).
void EnsureToolKeys(RegistryStore& registry);
