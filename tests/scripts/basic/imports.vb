' IMPORTS runs the unit's statements where it stands; a unit named twice is read once.
Print("before")                 ' expect: before
Imports "unit_lib.vb", "unit_lib.vb"
' expect: unit loaded
Print(LibDouble(4))             ' expect: 8
Print(libValue)                 ' expect: 7
