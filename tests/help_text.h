// What the user sees for /? and after a usage error, as written by the
// program before each line feed becomes CR LF.
#ifndef BLURBIT_TESTS_HELP_TEXT_H_
#define BLURBIT_TESTS_HELP_TEXT_H_

// The misspelt "desginators" is the program's own and stays.
const char kHelpText[] =
    "\n"
    "BLURBIT reads files.bbs and creates corresponding 4DOS descriptions\n"
    "in descript.ion. If no parameters are used, BLURBIT defaults to\n"
    "processing all files listed in files.bbs that exist in the current\n"
    "directory, strips any /t, /b or /tb desginators, and leaves the download\n"
    "counters in the description. If the /f option is used, BLURBIT will use\n"
    "the specified Maximus 2.0x AREA.DAT file to find your filelists, and\n"
    "will place new descript.ion files in the appropriate file areas.\n"
    "\n"
    "Syntax:\n"
    "BLURBIT [/f<filename>] [/s] [/c<char>] [/l] [/n] [/x<drive(s)>] [/?]\n"
    "\n"
    "/f<filename> - name of Maximus 2.0x AREA.DAT file to use.\n"
    "/s           - Strip download counters from description.\n"
    "/c<char>     - Counter bracket type - can be \"{\", \"(\", or \"[\" (default).\n"
    "/l           - Leave /t, /b, or /tb designators in description.\n"
    "/n           - No checking for existence of listed files (faster).\n"
    "/x<drive(s)> - eXclude <drive(s)> from processing IE: /xg to skip drive G:\n"
    "               (only valid when using /f option).\n"
    "/r           - Recurse: every directory below that holds files.bbs.\n"
    "/m           - Merge indented continuation lines into the description.\n"
    "/u[<cp>]     - UTF-8 for today's file managers; list in code page <cp> (437).\n"
    "/k           - Keep descriptions of files that files.bbs does not list.\n"
    "/d           - Drop size and date columns before descriptions.\n"
    "/a           - FILE_ID.DIZ for archives that files.bbs does not describe.\n"
    "/z<file>     - With /a, unpack archives with this Maximus compress.cfg.\n"
    "/v           - Verbose: say what became of each area.\n"
    "/?           - View help message.\n";

#endif  // BLURBIT_TESTS_HELP_TEXT_H_
