// What went over the port and to the device since configure: read by the summary line and
// by tests through vp::get_counts.
#ifndef SIM_TALLY_H
#define SIM_TALLY_H

namespace vp {

struct counts {
  unsigned long reads = 0;
  unsigned long writes = 0;
  unsigned long commands[16] = {};  // by command code; codes from 16 up are not counted
  unsigned long transfers = 0;      // commands and data words sent towards the device
  unsigned long pulses = 0;         // completed programming pulses
};

}  // namespace vp

#endif
