#pragma once
#include <windows.h>

#include "Clock.h"
#include "ITcpSocket.h"

// The time a socket reads (the send limit's one-second windows, the wait's time limit) and the sleep between
// the sends of SendAll; tests give their own.
struct SocketClock {
    TickClock now = GetTickCount;
    void(WINAPI* sleep)(DWORD ms) = Sleep;
};

ITcpSocket* NewTcpSocket(const SocketClock& clock = SocketClock());
IObject* MakeTcpSocket();
