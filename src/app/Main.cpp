/*
 * Supplies the process entry point, through which JUCE creates and runs BrenvoApplication.
 */
#include "app/BrenvoApplication.h"

START_JUCE_APPLICATION (BrenvoApplication)
