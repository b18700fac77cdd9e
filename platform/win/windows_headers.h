// The Windows headers as every file of this backend includes them: WinSock 2
// before windows.h, without the rarely used parts and the min/max macros.
// Select sets hold up to 1024 sockets instead of 64.
#pragma once
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef FD_SETSIZE
#define FD_SETSIZE 1024
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
