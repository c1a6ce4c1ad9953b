// The subdirectories of a directory on MS-DOS, for the walk of /r: in byte
// order of their names, as the other hosts list them, and the differential
// checks.
//
// A level's names are read in one search into the far room, sorted there,
// and given from there: a directory of n subdirectories costs one search,
// not one for each of them, so that a walk takes time in line with the
// tree's size.  Their room stays taken while the level is walked (its
// subdirectories' levels, and their areas' room, above it) and goes back
// when it is closed: the memory grows with the walk's depth, not with the
// tree.  A level of more than 4,096 subdirectories, or one that the far
// room can't hold, is listed in the room of one name instead: each step
// searches the directory for the first name after the one given last.
//
// No directory search stays open while the areas are converted: DOSBox
// keeps one position for all the searches in a directory, and an
// existence test in between would move it.
#ifndef BLURBIT_PLATFORM_DIRECTORY_LISTING_DOS_H_
#define BLURBIT_PLATFORM_DIRECTORY_LISTING_DOS_H_

#include "platform/platform.h"

/// The most subdirectories of one level that are read into the far room.
const unsigned kMostListedInRoom = 4096;

/// The answers of openListing, nextListed and closeListing (platform.h).
int openDosListing(const char* directory, DirectoryListing* listing);
int nextDosListed(const char* directory, DirectoryListing* listing, char* name);
void closeDosListing(DirectoryListing* listing);

/// True while `listing` gives its names from the far room (for the tests).
bool dosListingInRoom(const DirectoryListing* listing);

#endif  // BLURBIT_PLATFORM_DIRECTORY_LISTING_DOS_H_
