// Program-wide variables are declared with PROGRAM_STATE. They are zero when
// the program starts: on DOS they live in the BSS, which the start-up code
// clears; in the model they are gathered in one section that every run clears.
#ifndef TACTIMO_STATE_H
#define TACTIMO_STATE_H

#define PROGRAM_STATE __attribute__((section("tactimo_state")))

#endif
