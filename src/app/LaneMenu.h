#pragma once

#include "app/MenuModel.h"
#include "arrangement/AutomationLanes.h"

#include <optional>
#include <vector>

// The automation target menu of one track: "Hlasitost" (id 1), "Panorama" (id 2), then one
// submenu per effect of its chain with its strength, level and automatable parameters (ids 100
// on, in the order added). `targets` receives the target of every item in menu order.
MenuModel buildLaneMenu (const brenvo::Track& track, brenvo::AutomationTarget resolved,
                         std::vector<brenvo::AutomationTarget>& targets);

// The target a menu result picks: none for a dismissed menu, volume for an id the menu never had.
std::optional<brenvo::AutomationTarget> laneMenuChoice (int result, const std::vector<brenvo::AutomationTarget>& targets);

