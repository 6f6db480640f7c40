// Placeholder so the layer links before its first module lands.
