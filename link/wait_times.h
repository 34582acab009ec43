// Every wait of the link, in microseconds, named by its role. Under strict the virtual
// programmer holds the lines to the device's own minima, which sim/wait_minima.cpp keeps
// apart on purpose (so that a wait got wrong here shows there instead of being repeated);
// each wait's kind in that table is on its right, as its summary names it. A minimum may
// take more than one wait: what lies between two events on the lines counts whole.
#ifndef LINK_WAIT_TIMES_H
#define LINK_WAIT_TIMES_H

//      link's wait                   us     the model's minimum
// The supply going up: Vdd, Vpp, then time for the device to come up before the first
// command (supply_on waits the first two, its callers the settle).
#define VDD_TO_VPP_USEC 3           // 3    device supply to programming voltage
#define VPP_RISE_USEC 20            // 100  programming voltage to first clock edge: the rise ...
#define SUPPLY_SETTLE_USEC 80       //      ... and the settle together

// The supply going down (supply_off, safe_start, a line test's Vpp off).
#define LINES_TO_VPP_OFF_USEC 5     // 5    last line change to programming voltage off
#define VPP_OFF_TO_VDD_OFF_USEC 5   // 5    programming voltage off to device supply off

// Each bit of a serial transfer.
#define DATA_LINE_SETTLE_USEC 1     // 1    data line settled before a read, before a rising clock edge
#define CLOCK_LOW_USEC 1            // 1    clock low
#define CLOCK_HIGH_USEC 1           // 1    clock high

// Around the transfers of a command.
#define ADDRESS_COMMAND_USEC 40     // 40   address command to the next clock edge (load address:
                                    //      before its word, and the word's own wait after it)
#define COMMAND_TO_WORD_USEC 40     // 40   command to its data word
#define WORD_TO_NEXT_USEC 40        // 40   data word to the next clock edge
#define READ_TURNAROUND_USEC 60     // 60   read command to the answer: the device turns its pin round
#define PROGRAMMING_PULSE_USEC 100  // 100  programming pulse

#endif
