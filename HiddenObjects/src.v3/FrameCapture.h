// Frame captures for automated runs of the game program.
#pragma once

// Reads QUALTRO_CAPTURE_PNG (PNG files separated by '|') and QUALTRO_CAPTURE_STEP (as many
// capture points, default "CTimerManager") and installs the world's hooks. A point is:
//   a load step         the frame drawn at the first load step after it;
//   "splash N"          the first frame that shows start-up splash N with no transition running;
//   "object NAME"       the frame one second of game time after the object named NAME became the
//                       current object of the playing world with no transition running;
//   "release N"         the frame one second of game time after the Nth left-button release.
// Each frame is copied from the back buffer through the screenshot and written to its file
// before it is presented.
void InstallFrameCapture();
// Counts a left-button release that reached the window.
void NoteButtonRelease();
