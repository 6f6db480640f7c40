// Build settings: filled in with the application core.
