#pragma once

#include "app/MessageOverlay.h"

// "O programu Brenvo": the program's name and version in the message box.
class AboutOverlay : public MessageOverlay
{
public:
    explicit AboutOverlay (std::function<void (int)> onChoice);
};
