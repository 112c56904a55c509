#pragma once
// G_OPENFILES: opens the thirteen files shared at start-up, creating missing ones and rebuilding damaged
// key files. Shows its row-25 messages through the screen services.
namespace tamarind {
void G_OPENFILES();
}
