// A declaration names a known type.
// expect error: 3:7: Unknown type: 'widget'
widget w;
{ }
