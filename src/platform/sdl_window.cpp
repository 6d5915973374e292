// The SDL window, its pixel surface and its events.
