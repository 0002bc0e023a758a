// RegKorvane: the package's registration unit.
#pragma once

namespace RegKorvane {

// Attaches the Tables editor to the Tables property of TCustomKorvane and
// its descendants, the component editor to TCustomKorvane and its
// descendants, and puts TVYXKorvane (only) on the palette page
// "VYX - Data". The host calls it once, after the package's Initialize.
void Register();

void Initialization();
void Finalization();

}  // namespace RegKorvane
