#pragma once
// Starting, finding and stopping the local page-translation server (the script
// browser/translate_server.py under the resource root, run by runner::python()).
//
// The server runs on by itself: it is not tied to the application's life. It is found again
// through the pid this process started or an exact match of its command line, user and session
// (the same HOME), never by a loose name match. All functions block the calling thread (at most a few seconds);
// any thread may call them, and calls from several threads are taken one at a time.

#include <string>

#include "util/result.hpp"

namespace browser {

// Starts one server process with the interpreter and the script as its single argument and
// does not wait for it. The child sees the inherited environment plus runner::helper_env()
// (PATH with the application's own folder first, where `ov` lies). A failure to start is
// ignored.
void spawn_translate_server();

// Starts the server unless one of ours is running.
void start_translate_server();

// Stops every server of ours (SIGTERM), then waits up to 2 s until they have ended and the
// port is free.
void stop_translate_servers();

// Stops the server this process started, by the pid it started (SIGTERM), and waits up to 2 s
// for it to end. Other servers are left alone. For the application's exit.
void stop_started_translate_server();

// Stops every server of ours, waits for the port as above, then starts a new one.
void restart_translate_server();

// Makes sure that the server answering on the port is the one this process started: starts
// one (replacing any other of ours) unless this process's runs, waits for it, then asks it to
// prove itself with the secret it was given at start. Fails with "the page-translation server
// did not start" or "another program answers on 127.0.0.1:{port}; the page was not sent to it".
util::Result<void, std::string> ensure_own_translate_server();

// Waits for the server to take connections: up to 40 attempts, each a connection with a
// 120 ms time-out and, after a failure, a 120 ms pause. True on the first success.
bool wait_for_translate_server();

}  // namespace browser
