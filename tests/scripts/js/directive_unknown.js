#language Klingon
// expect exception: Language 'Klingon' not found
