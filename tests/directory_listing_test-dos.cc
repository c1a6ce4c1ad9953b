// The walk's listing of a directory's subdirectories on MS-DOS, both ways:
// read once into the far room, and, with the room taken but for two
// names' worth (as a level of more than 4,096 subdirectories finds it),
// searched for the next name at each step.  Both must give the same names
// in byte order.  tools/dos_e2e.py runs it under DOSBox on a folder it made
// and compares what it says with the names it made.
//
//   directory_listing_test.exe DIR\   "room: A B C" and "search: A B C",
//                                     status 0; status 1 when a listing
//                                     can't be opened or is not read the
//                                     way asked for
#include <string.h>

#include "platform/directory_listing-dos.h"
#include "platform/far_memory.h"
#include "platform/host.h"

namespace {

void say(const char* text) {
  systemHost()->writeStandardOutput(text, static_cast<long>(strlen(text)));
}

// Lists `directory` as a walk does; false when the listing was not read
// into the room (`inRoom`) or out of it as asked.
bool list(const char* directory, const char* heading, bool inRoom) {
  DirectoryListing listing;
  if (openDosListing(directory, &listing) != kListingOpen ||
      dosListingInRoom(&listing) != inRoom)
    return false;
  say(heading);
  char name[kListedNameSize];
  while (nextDosListed(directory, &listing, name) == kListedDirectory) {
    say(" ");
    say(name);
  }
  say("\r\n");
  closeDosListing(&listing);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2)
    return 1;
  uint32_t before = farMark();
  bool fine = list(argv[1], "room:", true) && farMark() == before;
  // What is left holds two names: the level is searched instead.
  FarBlock taken;
  fine = fine && farTake(farFree() - 2 * 14, &taken) && list(argv[1], "search:", false);
  farEnd();
  return fine ? 0 : 1;
}
