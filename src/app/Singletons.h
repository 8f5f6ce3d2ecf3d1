#pragma once
// The process-wide singletons, created before the main block in their fixed
// order and freed in reverse: key store, log, composition, task bar and
// sidebar controls, environment survey, view control, marking, printing, input-method
// utility, command controller with its table, resource table, namespace
// registrar (its command runner set to the command controller).

void CreateUnitSingletons();
void FreeUnitSingletons();
