#pragma once

#include "platform/machine/MachineEnvironment.h"
#include "platform/machine/Prefix.h"
#include "stores/AppContext.h"
#include "stores/FailureLog.h"
#include "stores/IniStore.h"
#include "stores/RegistryStore.h"

// The Windows machine the tool runs on, with its stores, and the context every window gets.
struct Machine {
    Machine(const QString& prefixDir, const QString& appFolder)
        : prefix(prefixDir),
          registry(prefixDir, failures),
          ini(prefix, failures),
          environment(prefixDir),
          ctx{prefix, registry, ini, failures, environment, appFolder, {}, false} {}

    Prefix prefix;
    FailureLog failures;
    RegistryStore registry;
    IniStore ini;
    MachineEnvironment environment;
    AppContext ctx;
};
