// The F10 pages' settings: which markets have F10 pages, under which market
// code the F10 server knows them, and which F10 server to ask.
#pragma once

#include <cstdint>
#include <map>

struct F10Option {
    std::map<uint16_t, uint16_t> marketMap; // market id -> F10 market code
    char server[20] = {};                   // empty until a server is chosen
};

// The one instance, from start-up to exit.
F10Option& GetF10Option();

// Reads "..\cfg\F10Info.ini": the market map, and a server of the network
// type (1 telecom, 2 netcom) picked at random; without one the address stays.
bool LoadF10Options(F10Option& option, int network);

// The login button chooses the F10 server of the selected server's network.
void ChooseF10Server(int network);
