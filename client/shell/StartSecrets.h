// The first start's secrets that Telvane may be given in its environment when started by hand
// (TELVANE_DB_PASSWORD, TELVANE_ADMIN_PASSWORD, TELVANE_APPPWD): the local database launcher takes them when it
// creates the database. The program takes them out of its environment before it starts anything, so that the
// watchdog, picture viewers and every other program it opens never inherit them, and hands them to the local
// database service's start alone (win::SetServiceStartEnvironment).
#pragma once

// Moves the variables that are set from the environment to the service starts: each is removed, and its text in
// the process's first environment block (what the system shows of the process) is overwritten. Runs first in
// main, on the only thread. The count of variables taken.
int TakeStartSecrets();
