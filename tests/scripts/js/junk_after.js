// Text from the first place where no statement can begin is dropped without an error.
Print("kept");     // expect: kept
x = 1; ))) Print("dropped");
