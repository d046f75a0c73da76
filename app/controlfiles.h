// The control files: the settings kept as the names of two empty files,
// D<delay>R<level>.KBS and H<horizontal>V<vertical>.MSS.
#ifndef TACTIMO_CONTROLFILES_H
#define TACTIMO_CONTROLFILES_H

#include "toolkit/text.h"

extern CountedString SearchPattern;
extern CountedString FoundName;         // 12 characters, blank-padded
extern CountedString KeyboardFileName;
extern CountedString MouseFileName;

void SetUpControlFileConstants();
void DiscoverControlFiles();
void LoadKeyboardFile();
void LoadMouseFile();
void SaveKeyboardFile();
void SaveMouseFile();
void RemoveOldControlFile();
void GetFirstMatch();
[[noreturn]] void AbortMoreThanOne();

#endif
