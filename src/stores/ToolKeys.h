#pragma once

class RegistryStore;

// The key where the tool keeps its own state, in HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE.
inline constexpr char kToolKeyPath[] = "Software\\Harnbeck Software\\Veltrane";

// The tool's own key "Software\Harnbeck Software\Veltrane", in both hives. On Windows the
// installer made it; here the first run on a prefix does (only after the version check passed).
void EnsureToolKeys(RegistryStore& registry);
