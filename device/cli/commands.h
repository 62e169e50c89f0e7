#pragma once

#include "device/cli/command.h"

// One file each; command_table.cpp gives them their names and argument counts.
namespace qv::device::cli {

int pairCommand(const Arguments& arguments);
int connectCommand(const Arguments& arguments);
int clockCommand(const Arguments& arguments);
int viewCommand(const Arguments& arguments);
int inputCommand(const Arguments& arguments);
int listenCommand(const Arguments& arguments);
int appsCommand(const Arguments& arguments);
int windowsCommand(const Arguments& arguments);
int statsCommand(const Arguments& arguments);
int menuCommand(const Arguments& arguments);
int textCommand(const Arguments& arguments);
int discoverCommand(const Arguments& arguments);
int hostsCommand(const Arguments& arguments);
int forgetCommand(const Arguments& arguments);
int helpCommand(const Arguments& arguments);
int versionCommand(const Arguments& arguments);

}  // namespace qv::device::cli
