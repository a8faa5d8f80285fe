// Frame captures for automated runs of the game program.
#pragma once

// Reads QUALTRO_CAPTURE_PNG (PNG files separated by '|') and QUALTRO_CAPTURE_STEP (as many
// capture points, default "CTimerManager") and installs the world's hooks. A point is:
//   a load step         the frame drawn at the first load step after it;
//   "splash N"          the first frame that shows start-up splash N with no transition running;
//   "object NAME"       the frame one second of game time after the object named NAME became the
//                       current object of the playing world with no transition running;
//   "release N"         the frame one second of game time after the Nth left-button release;
//   "display N"         the frame one second of game time after the Nth change of the display
//                       (the size drawn into, or between window and full screen);
//   "ticks N"           the frame N ticks of game time after the capture before it was taken.
// At most 32 captures are taken; more files than that, files and points that do not pair up, and
// points that name nothing are written to the log at the first frame.
// QUALTRO_REFUSE_SWITCH=N makes the Nth display switch fail once it is made (a start in full
// screen and the way back from a failed switch count as switches too).
// Each frame is copied from the back buffer through the screenshot and written to its file
// before it is presented.
//
// QUALTRO_TIMES_LOG names a file that receives one line per start-up event, each beginning with
// the performance counter in microseconds (the same clock in every process of the machine):
//   "<us> step NAME"                 a load step begins;
//   "<us> state N"                   the first frame drawn in world state N;
//   "<us> shown NAME BYTES COUNT"    the first frame drawn with the object named NAME current in
//                                    the playing world (before its present), with the decoded
//                                    bytes and the number of the engine's textures at that frame;
//   "<us> release N"                 the Nth left-button release reached the window.
void InstallFrameCapture();
// Counts a left-button release that reached the window.
void NoteButtonRelease();
