// The web-news server probe of the login and the small HTTP/1.0 download
// client it shares with the F10 pages.
#pragma once

#include <cstdint>
#include <string>

// Downloads http://host/path (host may carry ":port"; path has no leading
// "/") into target through the browser's proxy when one is set. The body is
// written to a temporary file of its own beside target, which replaces
// target only when the whole body (its Content-Length) has arrived. Returns
// 1 on success, 0 otherwise (target unchanged, no temporary file left):
// a status other than 200 OK, no or zero Content-Length, an early close, a
// receive error or the time-out (ms) on connect, send or receive.
int HttpGetToFile(const char* host, const char* path, const char* target, uint32_t timeoutMs);

// The browser's proxy: the http_proxy (or HTTP_PROXY) environment variable,
// "[http://][user:password@]host:port[/]". False when none is set or the
// value names no port.
bool GetBrowserProxy(std::string& host, uint16_t& port);

// The host part of a web-news server entry: lower case, without "http://"
// and without anything from the first "/".
std::string WebNewsHost(const std::string& entry);

// The probe: picks a reachable web-news server of the user's network type
// from "..\CFG\webnews.ini" in random order and stores its host as
// "..\cfg\Setting.ini" [News] URL (empty when none answers). A thread
// procedure; the argument is ignored; returns 0.
int PickWebNewsServer(void* unused = nullptr);
