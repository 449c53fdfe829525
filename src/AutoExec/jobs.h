#pragma once
// The runner's jobs, called by the start-up in a fixed order: receive, sort,
// send. Each job reads the option values and reports whether it ran without
// error (for the program's exit status); no job looks at another's outcome.
#include "AutoExec/options.h"
#include "base/clock.h"
#include "base/interaction.h"
#include "platform/db/database.h"

namespace orvx::autoexec {

struct JobContext {
    platform::db::Database& gDB;
    const RunnerOptions& options;
    Interaction& ui;
    Clock& clock;
    // Questions are put to a person ("/ms" with someone at the terminal);
    // otherwise every question takes the fixed answer its job names.
    bool questions = false;
    // The port of every POP3 login. The runner always uses 110; tests point
    // it at their own server.
    int popPort = 110;
};

// Receives every enabled receiving account (ENABLED 1, MODE 0 or 1) into
// MAILDATA, one POP3 session per account on one POP3 object. False when a
// session could not log in, ended on an error or left a mail unreceived, or
// when an error ended the whole job (the accounts after it are not
// received).
bool S_GetAllMail(JobContext& job);

// Sorts the unsorted mail with every enabled format ("/rfa") or with the
// named formats, enabled or not ("/rf"), in one transaction. False when the
// job was rolled back or an error was reported.
bool S_SiwakeAll(JobContext& job);

// Builds and sends every enabled merge template ("/sta") or the named
// templates, enabled or not ("/st"), one after the other through the send
// folder, writes the sent marks, reports the totals of the run and leaves
// the send folder empty. False when a template could not be found, built or
// marked, or when any mail of the run was not sent.
bool S_SendAll(JobContext& job);

}  // namespace orvx::autoexec
